CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`dbo__customers` (
  `id` INT NOT NULL  COMMENT "",
  `email` STRING NOT NULL  COMMENT "",
  `名前` STRING NULL  COMMENT "",
  `note😀` STRING NULL DEFAULT "it's \"fine\" \\ 😀" COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`dbo__order_items` (
  `order_id` BIGINT NOT NULL  COMMENT "",
  `line_no` SMALLINT NOT NULL  COMMENT "",
  `sku` STRING NOT NULL  COMMENT "",
  `qty` INT NOT NULL DEFAULT "1" COMMENT ""
) ENGINE=olap
PRIMARY KEY(`order_id`, `line_no`)
COMMENT ""
DISTRIBUTED BY HASH(`order_id`, `line_no`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`dbo__orders` (
  `id` BIGINT NOT NULL  COMMENT "",
  `customer_id` INT NOT NULL  COMMENT "",
  `placed_at` DATETIME NULL  COMMENT "",
  `total` DECIMAL(18, 2) NOT NULL DEFAULT "0" COMMENT "",
  `status` SMALLINT NOT NULL DEFAULT "1" COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`dbo__alltypes` (
  `c_bit` BOOLEAN NULL  COMMENT "",
  `c_tinyint` SMALLINT NULL  COMMENT "",
  `c_smallint` SMALLINT NULL  COMMENT "",
  `c_int` INT NULL  COMMENT "",
  `c_bigint` BIGINT NULL  COMMENT "",
  `c_real` FLOAT NULL  COMMENT "",
  `c_float` DOUBLE NULL  COMMENT "",
  `c_decimal` DECIMAL(27, 10) NULL  COMMENT "",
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

CREATE TABLE IF NOT EXISTS `shop`.`sales__log_202_auto_shard` (
  `id` BIGINT NULL  COMMENT "",
  `msg` STRING NULL  COMMENT "",
  `at` DATETIME NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `msg`, `at`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `msg`, `at`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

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
