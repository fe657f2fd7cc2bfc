CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`public__all_types` (
  `id` INT NOT NULL  COMMENT "",
  `c_smallint` SMALLINT NULL  COMMENT "",
  `c_smallserial` SMALLINT NOT NULL  COMMENT "",
  `c_integer` INT NOT NULL  COMMENT "",
  `c_bigint` BIGINT NULL  COMMENT "",
  `c_bigserial` BIGINT NOT NULL  COMMENT "",
  `c_real` FLOAT NULL  COMMENT "",
  `c_float24` FLOAT NULL  COMMENT "",
  `c_double` DOUBLE NULL  COMMENT "",
  `c_float` DOUBLE NULL  COMMENT "",
  `c_boolean` BOOLEAN NULL  COMMENT "",
  `c_date` DATE NULL  COMMENT "",
  `c_ts` DATETIME NULL  COMMENT "",
  `c_ts3` DATETIME NULL  COMMENT "",
  `c_tstz` DATETIME NULL  COMMENT "",
  `c_numeric` DECIMAL(38, 0) NULL  COMMENT "",
  `c_numeric_10_2` DECIMAL(10, 2) NULL  COMMENT "",
  `c_numeric_40_5` DECIMAL(38, 5) NULL  COMMENT "",
  `c_numeric_30_29` DECIMAL(30, 29) NULL  COMMENT "",
  `c_numeric_5_5` DECIMAL(5, 5) NULL  COMMENT "",
  `c_decimal` DECIMAL(12, 4) NULL  COMMENT "",
  `c_money` DECIMAL(27, 2) NULL  COMMENT "",
  `c_bit` TINYINT NULL  COMMENT "",
  `c_bit12` SMALLINT NULL  COMMENT "",
  `c_bit40` BIGINT NULL  COMMENT "",
  `c_bit64` LARGEINT NULL  COMMENT "",
  `c_varbit` TINYINT NULL  COMMENT "",
  `c_varbit40` BIGINT NULL  COMMENT "",
  `c_char` STRING NULL  COMMENT "",
  `c_varchar` STRING NULL  COMMENT "",
  `c_text` STRING NULL  COMMENT "",
  `c_json` STRING NULL  COMMENT "",
  `c_jsonb` STRING NULL  COMMENT "",
  `c_uuid` STRING NULL  COMMENT "",
  `c_bytea` STRING NULL  COMMENT "",
  `c_int_array` STRING NULL  COMMENT "",
  `c_text_array` STRING NULL  COMMENT "",
  `c_interval` STRING NULL  COMMENT "",
  `c_time` STRING NULL  COMMENT "",
  `c_timetz` STRING NULL  COMMENT "",
  `c_mood` STRING NULL  COMMENT "",
  `c_posint` INT NULL  COMMENT "",
  `c_inet` STRING NULL  COMMENT "",
  `c_xml` STRING NULL  COMMENT "",
  `MixedCol` INT NULL  COMMENT "",
  `we``ird col` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__orders` (
  `id` INT NOT NULL  COMMENT "",
  `code` STRING NOT NULL  COMMENT "",
  `customer_id` BIGINT NULL  COMMENT "",
  `amount` DECIMAL(10, 2) NOT NULL  COMMENT "",
  `created_at` DATETIME NOT NULL  COMMENT "",
  `note` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`sales__orders` (
  `id` BIGINT NOT NULL  COMMENT "",
  `total` DECIMAL(27, 2) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
