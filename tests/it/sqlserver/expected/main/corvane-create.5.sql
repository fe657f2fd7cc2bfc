CREATE DATABASE IF NOT EXISTS `Sales_CS`;

CREATE TABLE IF NOT EXISTS `Sales_CS`.`crm__Accounts` (
  `AccountID` INT NOT NULL  COMMENT "",
  `Größe` DECIMAL(10, 3) NULL  COMMENT "",
  `Beschreibung😀` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`AccountID`)
COMMENT ""
DISTRIBUTED BY HASH(`AccountID`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
