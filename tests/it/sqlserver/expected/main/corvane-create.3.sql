CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`dbo__defaults` (
  `d_int` INT NOT NULL DEFAULT "0" COMMENT "",
  `d_text` STRING NULL DEFAULT "abc" COMMENT "",
  `d_ntext` STRING NULL DEFAULT "it's" COMMENT "",
  `d_empty` STRING NOT NULL DEFAULT "" COMMENT "",
  `d_null` INT NULL  COMMENT "",
  `d_expr` INT NULL DEFAULT "(1)+(2)" COMMENT "",
  `d_getdate` DATETIME NULL  COMMENT "",
  `d_datetime2` DATETIME NOT NULL DEFAULT "2024-03-07 08:05:09" COMMENT "",
  `d_date` DATE NOT NULL DEFAULT "2024-03-07" COMMENT "",
  `d_bad_date` DATE NULL  COMMENT "",
  `d_time` DATETIME NOT NULL DEFAULT "1970-01-01 08:05:09" COMMENT "",
  `d_smalldatetime` DATETIME NOT NULL DEFAULT "2024-03-07 08:05:00" COMMENT "",
  `d_smalldatetime_seconds` DATETIME NULL  COMMENT "",
  `d_offset` DATETIME NOT NULL DEFAULT "2024-03-06 23:30:00" COMMENT "",
  `d_offset_z` DATETIME NOT NULL DEFAULT "2024-03-07 08:05:09" COMMENT "",
  `d_quote` STRING NULL DEFAULT "say \"hi\"" COMMENT "",
  `d_newid` STRING NOT NULL DEFAULT "newid()" COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`d_int`, `d_text`, `d_ntext`)
COMMENT ""
DISTRIBUTED BY HASH(`d_int`, `d_text`, `d_ntext`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
