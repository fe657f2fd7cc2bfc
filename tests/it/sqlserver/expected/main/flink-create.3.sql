CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__defaults_src` (
  `d_int` INT NOT NULL,
  `d_text` STRING NULL,
  `d_ntext` STRING NULL,
  `d_empty` STRING NOT NULL,
  `d_null` INT NOT NULL,
  `d_expr` INT NULL,
  `d_getdate` TIMESTAMP NOT NULL,
  `d_datetime2` TIMESTAMP NOT NULL,
  `d_date` DATE NOT NULL,
  `d_bad_date` DATE NOT NULL,
  `d_time` TIMESTAMP NOT NULL,
  `d_smalldatetime` TIMESTAMP NOT NULL,
  `d_smalldatetime_seconds` TIMESTAMP NOT NULL,
  `d_offset` TIMESTAMP_LTZ(3) NOT NULL,
  `d_offset_z` TIMESTAMP_LTZ(3) NOT NULL,
  `d_quote` STRING NULL,
  `d_newid` STRING NOT NULL
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'defaults',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__defaults_sink` (
  `d_int` INT NOT NULL,
  `d_text` STRING NULL,
  `d_ntext` STRING NULL,
  `d_empty` STRING NOT NULL,
  `d_null` INT NOT NULL,
  `d_expr` INT NULL,
  `d_getdate` TIMESTAMP NOT NULL,
  `d_datetime2` TIMESTAMP NOT NULL,
  `d_date` DATE NOT NULL,
  `d_bad_date` DATE NOT NULL,
  `d_time` TIMESTAMP NOT NULL,
  `d_smalldatetime` TIMESTAMP NOT NULL,
  `d_smalldatetime_seconds` TIMESTAMP NOT NULL,
  `d_offset` TIMESTAMP_LTZ(3) NOT NULL,
  `d_offset_z` TIMESTAMP_LTZ(3) NOT NULL,
  `d_quote` STRING NULL,
  `d_newid` STRING NOT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__defaults'
);

INSERT INTO `default_catalog`.`shop`.`dbo__defaults_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__defaults_src`;
