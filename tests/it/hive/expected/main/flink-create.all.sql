CREATE DATABASE IF NOT EXISTS `default_catalog`.`sales`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`sales`.`events_sink` (
  `id` INT NULL,
  `kind` STRING NULL,
  `payload` STRING NULL,
  `year` INT NULL,
  `month` INT NULL,
  PRIMARY KEY(`id`, `kind`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'sales',
  'table-name' = 'events'
);

INSERT INTO `default_catalog`.`sales`.`events_sink` SELECT * FROM `sales`.`events`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`sales`.`alltypes_sink` (
  `c_tinyint` TINYINT NULL,
  `c_smallint` SMALLINT NULL,
  `c_int` INT NULL,
  `c_integer` INT NULL,
  `c_bigint` BIGINT NULL,
  `c_float` FLOAT NULL,
  `c_double` DOUBLE NULL,
  `c_boolean` BOOLEAN NULL,
  `c_dec` DECIMAL(27, 10) NULL,
  `c_dec_p` DECIMAL(5, 0) NULL,
  `c_dec_bare` DECIMAL(10, 0) NULL,
  `c_dec_big_scale` DECIMAL(27, 26) NULL,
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

CREATE DATABASE IF NOT EXISTS `default_catalog`.`odd-db`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`odd-db`.`select_sink` (
  `k` INT NULL,
  `v` STRING NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'odd-db',
  'table-name' = 'select'
);

INSERT INTO `default_catalog`.`odd-db`.`select_sink` SELECT * FROM `odd-db`.`select`;

CREATE DATABASE IF NOT EXISTS `default_catalog`.`big`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`big`.`t1000_sink` (
  `x` INT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'big',
  'table-name' = 't1000'
);

INSERT INTO `default_catalog`.`big`.`t1000_sink` SELECT * FROM `big`.`t1000`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`sales`.`orders_sink` (
  `id` BIGINT NULL,
  `customer` STRING NULL,
  `amount` DECIMAL(12, 2) NULL,
  `created` TIMESTAMP NULL,
  `dt` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'sales',
  'table-name' = 'orders'
);

INSERT INTO `default_catalog`.`sales`.`orders_sink` SELECT * FROM `sales`.`orders`;
