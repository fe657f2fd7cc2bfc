CREATE DATABASE IF NOT EXISTS `default_catalog`.`sales`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`sales`.`alltypes_src` (
  `c_tinyint` TINYINT NULL,
  `c_smallint` SMALLINT NULL,
  `c_int` INT NULL,
  `c_integer` INT NULL,
  `c_bigint` BIGINT NULL,
  `c_float` FLOAT NULL,
  `c_double` DOUBLE NULL,
  `c_boolean` BOOLEAN NULL,
  `c_dec` DECIMAL(38, 10) NULL,
  `c_dec_p` DECIMAL(5, 0) NULL,
  `c_dec_bare` DECIMAL(10, 0) NULL,
  `c_dec_big_scale` DECIMAL(30, 29) NULL,
  `c_date` DATE NULL,
  `c_time` TIMESTAMP NULL,
  `c_datetime` TIMESTAMP NULL,
  `c_timestamp` TIMESTAMP NULL,
  `c_char` STRING NULL,
  `c_varchar` STRING NULL,
  `c_string` STRING NULL,
  `say "hi" back\slash` STRING NULL,
  `c_binary` STRING NULL,
  `c_array` STRING NULL,
  `c_map` STRING NULL,
  `c_struct` STRING NULL,
  `#tag` STRING NULL,
  `c_after_tag` INT NULL
) with (
  'connector' = '',
  'database-name' = 'sales',
  'hostname' = '@HOST@',
  'password' = '@PASSWORD@',
  'port' = '@PORT@',
  'table-name' = 'alltypes',
  'username' = '@USER@'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`sales`.`alltypes_sink` (
  `c_tinyint` TINYINT NULL,
  `c_smallint` SMALLINT NULL,
  `c_int` INT NULL,
  `c_integer` INT NULL,
  `c_bigint` BIGINT NULL,
  `c_float` FLOAT NULL,
  `c_double` DOUBLE NULL,
  `c_boolean` BOOLEAN NULL,
  `c_dec` DECIMAL(38, 10) NULL,
  `c_dec_p` DECIMAL(5, 0) NULL,
  `c_dec_bare` DECIMAL(10, 0) NULL,
  `c_dec_big_scale` DECIMAL(30, 29) NULL,
  `c_date` DATE NULL,
  `c_time` TIMESTAMP NULL,
  `c_datetime` TIMESTAMP NULL,
  `c_timestamp` TIMESTAMP NULL,
  `c_char` STRING NULL,
  `c_varchar` STRING NULL,
  `c_string` STRING NULL,
  `say "hi" back\slash` STRING NULL,
  `c_binary` STRING NULL,
  `c_array` STRING NULL,
  `c_map` STRING NULL,
  `c_struct` STRING NULL,
  `#tag` STRING NULL,
  `c_after_tag` INT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'sales',
  'table-name' = 'alltypes'
);

INSERT INTO `default_catalog`.`sales`.`alltypes_sink` SELECT * FROM `sales`.`alltypes`;
