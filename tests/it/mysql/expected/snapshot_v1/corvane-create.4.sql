CREATE DATABASE IF NOT EXISTS `cddl_my_odd``db`;

CREATE TABLE IF NOT EXISTS `cddl_my_odd``db`.`we``ird` (
  `co``l` INT(11) NOT NULL  COMMENT "",
  `an other` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`co``l`)
COMMENT ""
DISTRIBUTED BY HASH(`co``l`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
