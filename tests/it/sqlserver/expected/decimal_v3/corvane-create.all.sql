CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`dbo__alltypes` (
  `c_bit` BOOLEAN NULL  COMMENT "",
  `c_tinyint` SMALLINT NULL  COMMENT "",
  `c_smallint` SMALLINT NULL  COMMENT "",
  `c_int` INT NULL  COMMENT "",
  `c_bigint` BIGINT NULL  COMMENT "",
  `c_real` FLOAT NULL  COMMENT "",
  `c_float` DOUBLE NULL  COMMENT "",
  `c_decimal` DECIMAL(38, 10) NULL  COMMENT "",
  `c_decimal_small` DECIMAL(9, 4) NULL  COMMENT "",
  `c_numeric` DECIMAL(12, 2) NULL  COMMENT "",
  `c_money` DECIMAL(19, 4) NULL  COMMENT "",
  `c_smallmoney` DECIMAL(10, 4) NULL  COMMENT "",
  `c_date` DATE NULL  COMMENT "",
  `c_time` DATETIME NULL  COMMENT "",
  `c_datetime` DATETIME NULL  COMMENT "",
  `c_datetime2` DATETIME NULL  COMMENT "",
  `c_smalldatetime` DATETIME NULL  COMMENT "",
  `c_datetimeoffset` DATETIME NULL  COMMENT "",
  `c_char` STRING NULL  COMMENT "",
  `c_nchar` STRING NULL  COMMENT "",
  `c_varchar` STRING NULL  COMMENT "",
  `c_nvarchar_max` STRING NULL  COMMENT "",
  `c_text` STRING NULL  COMMENT "",
  `c_ntext` STRING NULL  COMMENT "",
  `c_xml` STRING NULL  COMMENT "",
  `c_uniqueidentifier` STRING NULL  COMMENT "",
  `c_varbinary` STRING NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`c_bit`, `c_tinyint`, `c_smallint`)
COMMENT ""
DISTRIBUTED BY HASH(`c_bit`, `c_tinyint`, `c_smallint`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
