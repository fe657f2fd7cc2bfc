CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__alltypes_src` (
  `c_bit` BOOLEAN NULL,
  `c_tinyint` SMALLINT NULL,
  `c_smallint` SMALLINT NULL,
  `c_int` INT NULL,
  `c_bigint` BIGINT NULL,
  `c_real` FLOAT NULL,
  `c_float` DOUBLE NULL,
  `c_decimal` DECIMAL(38, 10) NULL,
  `c_decimal_small` DECIMAL(9, 4) NULL,
  `c_numeric` DECIMAL(12, 2) NULL,
  `c_money` DECIMAL(19, 4) NULL,
  `c_smallmoney` DECIMAL(10, 4) NULL,
  `c_date` DATE NULL,
  `c_time` TIMESTAMP NULL,
  `c_datetime` TIMESTAMP NULL,
  `c_datetime2` TIMESTAMP NULL,
  `c_smalldatetime` TIMESTAMP NULL,
  `c_datetimeoffset` TIMESTAMP_LTZ(3) NULL,
  `c_char` STRING NULL,
  `c_nchar` STRING NULL,
  `c_varchar` STRING NULL,
  `c_nvarchar_max` STRING NULL,
  `c_text` STRING NULL,
  `c_ntext` STRING NULL,
  `c_xml` STRING NULL,
  `c_uniqueidentifier` STRING NULL,
  `c_varbinary` STRING NULL
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'alltypes',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__alltypes_sink` (
  `c_bit` BOOLEAN NULL,
  `c_tinyint` SMALLINT NULL,
  `c_smallint` SMALLINT NULL,
  `c_int` INT NULL,
  `c_bigint` BIGINT NULL,
  `c_real` FLOAT NULL,
  `c_float` DOUBLE NULL,
  `c_decimal` DECIMAL(38, 10) NULL,
  `c_decimal_small` DECIMAL(9, 4) NULL,
  `c_numeric` DECIMAL(12, 2) NULL,
  `c_money` DECIMAL(19, 4) NULL,
  `c_smallmoney` DECIMAL(10, 4) NULL,
  `c_date` DATE NULL,
  `c_time` TIMESTAMP NULL,
  `c_datetime` TIMESTAMP NULL,
  `c_datetime2` TIMESTAMP NULL,
  `c_smalldatetime` TIMESTAMP NULL,
  `c_datetimeoffset` TIMESTAMP_LTZ(3) NULL,
  `c_char` STRING NULL,
  `c_nchar` STRING NULL,
  `c_varchar` STRING NULL,
  `c_nvarchar_max` STRING NULL,
  `c_text` STRING NULL,
  `c_ntext` STRING NULL,
  `c_xml` STRING NULL,
  `c_uniqueidentifier` STRING NULL,
  `c_varbinary` STRING NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__alltypes'
);

INSERT INTO `default_catalog`.`shop`.`dbo__alltypes_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__alltypes_src`;
