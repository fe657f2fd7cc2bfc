CREATE DATABASE IF NOT EXISTS `ods_nmshop`;

CREATE TABLE IF NOT EXISTS `ods_nmshop`.`nmshop__orders__auto_shard` (
  `Id` INT(11) NOT NULL  COMMENT "",
  `Total` DECIMAL(10, 2) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`Id`)
COMMENT ""
DISTRIBUTED BY HASH(`Id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `ods_nmshop`.`t_customers` (
  `Id` INT(11) NOT NULL  COMMENT "",
  `Name` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`Id`)
COMMENT ""
DISTRIBUTED BY HASH(`Id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
