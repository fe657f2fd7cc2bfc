CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_my_types`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`all_types_src` (
  `id` INT NOT NULL,
  `c_tinyint` TINYINT NULL,
  `c_tinyint_u` SMALLINT NULL,
  `c_bool` TINYINT NOT NULL,
  `c_smallint` SMALLINT NULL,
  `c_smallint_u` INT NULL,
  `c_mediumint` INT NULL,
  `c_mediumint_u` BIGINT NULL,
  `c_int` INT NULL,
  `c_int_u` BIGINT NULL,
  `c_int_zf` BIGINT NULL,
  `c_bigint` BIGINT NULL,
  `c_bigint_u` DECIMAL(20, 0) NULL,
  `c_bit1` BOOLEAN NULL,
  `c_bit7` BINARY NULL,
  `c_bit8` BINARY NULL,
  `c_bit15` BINARY NULL,
  `c_bit16` BINARY NULL,
  `c_bit31` BINARY NULL,
  `c_bit32` BINARY NULL,
  `c_bit63` BINARY NULL,
  `c_bit64` BINARY NULL,
  `c_float` FLOAT NULL,
  `c_double` DOUBLE NULL,
  `c_decimal_10_2` DECIMAL(10, 2) NULL,
  `c_decimal_27_2` DECIMAL(27, 2) NULL,
  `c_decimal_30_4` DECIMAL(30, 4) NULL,
  `c_decimal_38_10` DECIMAL(38, 10) NULL,
  `c_decimal_65_0` STRING NULL,
  `c_date` DATE NULL,
  `c_time` TIMESTAMP NULL,
  `c_datetime` TIMESTAMP NULL,
  `c_timestamp` TIMESTAMP NULL,
  `c_char` STRING NULL,
  `c_varchar` STRING NULL,
  `c_binary` BINARY NULL,
  `c_varbinary` VARBINARY NULL,
  `c_tinytext` STRING NULL,
  `c_text` STRING NULL,
  `c_mediumtext` STRING NULL,
  `c_longtext` STRING NULL,
  `c_tinyblob` STRING NULL,
  `c_blob` STRING NULL,
  `c_mediumblob` STRING NULL,
  `c_longblob` STRING NULL,
  `c_enum` STRING NULL,
  `c_set` STRING NULL,
  `c_json` STRING NULL,
  `c_year` STRING NULL,
  `c_geometry` STRING NULL,
  `c_point` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'all_types',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`all_types_sink` (
  `id` INT NOT NULL,
  `c_tinyint` TINYINT NULL,
  `c_tinyint_u` SMALLINT NULL,
  `c_bool` TINYINT NOT NULL,
  `c_smallint` SMALLINT NULL,
  `c_smallint_u` INT NULL,
  `c_mediumint` INT NULL,
  `c_mediumint_u` BIGINT NULL,
  `c_int` INT NULL,
  `c_int_u` BIGINT NULL,
  `c_int_zf` BIGINT NULL,
  `c_bigint` BIGINT NULL,
  `c_bigint_u` DECIMAL(20, 0) NULL,
  `c_bit1` BOOLEAN NULL,
  `c_bit7` BINARY NULL,
  `c_bit8` BINARY NULL,
  `c_bit15` BINARY NULL,
  `c_bit16` BINARY NULL,
  `c_bit31` BINARY NULL,
  `c_bit32` BINARY NULL,
  `c_bit63` BINARY NULL,
  `c_bit64` BINARY NULL,
  `c_float` FLOAT NULL,
  `c_double` DOUBLE NULL,
  `c_decimal_10_2` DECIMAL(10, 2) NULL,
  `c_decimal_27_2` DECIMAL(27, 2) NULL,
  `c_decimal_30_4` DECIMAL(30, 4) NULL,
  `c_decimal_38_10` DECIMAL(38, 10) NULL,
  `c_decimal_65_0` STRING NULL,
  `c_date` DATE NULL,
  `c_time` TIMESTAMP NULL,
  `c_datetime` TIMESTAMP NULL,
  `c_timestamp` TIMESTAMP NULL,
  `c_char` STRING NULL,
  `c_varchar` STRING NULL,
  `c_binary` BINARY NULL,
  `c_varbinary` VARBINARY NULL,
  `c_tinytext` STRING NULL,
  `c_text` STRING NULL,
  `c_mediumtext` STRING NULL,
  `c_longtext` STRING NULL,
  `c_tinyblob` STRING NULL,
  `c_blob` STRING NULL,
  `c_mediumblob` STRING NULL,
  `c_longblob` STRING NULL,
  `c_enum` STRING NULL,
  `c_set` STRING NULL,
  `c_json` STRING NULL,
  `c_year` STRING NULL,
  `c_geometry` STRING NULL,
  `c_point` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'all_types'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`all_types_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`all_types_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`defaults_src` (
  `id` INT NOT NULL,
  `d_none_nullable` STRING NULL,
  `d_none_not_null` STRING NOT NULL,
  `d_null` STRING NULL,
  `d_empty` STRING NOT NULL,
  `d_plain` STRING NULL,
  `d_null_text` STRING NULL,
  `d_quotes` STRING NULL,
  `d_backslash` STRING NULL,
  `d_line_break` STRING NULL,
  `d_non_ascii` STRING NULL,
  `d_int` INT NOT NULL,
  `d_negative` TINYINT NULL,
  `d_decimal` DECIMAL(5, 2) NULL,
  `d_enum` STRING NOT NULL,
  `d_time` TIMESTAMP NULL,
  `d_date` DATE NOT NULL,
  `d_zero_date` DATE NOT NULL,
  `d_datetime` TIMESTAMP NOT NULL,
  `d_zero_datetime` TIMESTAMP NOT NULL,
  `d_now` TIMESTAMP NOT NULL,
  `d_now3` TIMESTAMP NOT NULL,
  `d_bit` BINARY NOT NULL,
  `d_bit_zero` BOOLEAN NULL,
  `d_bit_max` BINARY NULL,
  `d_expression` INT NULL,
  `d_uuid` STRING NULL,
  `c_comment` INT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'defaults',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`defaults_sink` (
  `id` INT NOT NULL,
  `d_none_nullable` STRING NULL,
  `d_none_not_null` STRING NOT NULL,
  `d_null` STRING NULL,
  `d_empty` STRING NOT NULL,
  `d_plain` STRING NULL,
  `d_null_text` STRING NULL,
  `d_quotes` STRING NULL,
  `d_backslash` STRING NULL,
  `d_line_break` STRING NULL,
  `d_non_ascii` STRING NULL,
  `d_int` INT NOT NULL,
  `d_negative` TINYINT NULL,
  `d_decimal` DECIMAL(5, 2) NULL,
  `d_enum` STRING NOT NULL,
  `d_time` TIMESTAMP NULL,
  `d_date` DATE NOT NULL,
  `d_zero_date` DATE NOT NULL,
  `d_datetime` TIMESTAMP NOT NULL,
  `d_zero_datetime` TIMESTAMP NOT NULL,
  `d_now` TIMESTAMP NOT NULL,
  `d_now3` TIMESTAMP NOT NULL,
  `d_bit` BINARY NOT NULL,
  `d_bit_zero` BOOLEAN NULL,
  `d_bit_max` BINARY NULL,
  `d_expression` INT NULL,
  `d_uuid` STRING NULL,
  `c_comment` INT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'defaults'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`defaults_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`defaults_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_composite_src` (
  `b` STRING NOT NULL,
  `a` INT NOT NULL,
  `v` INT NULL,
  PRIMARY KEY(`b`, `a`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'k_composite',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_composite_sink` (
  `b` STRING NOT NULL,
  `a` INT NOT NULL,
  `v` INT NULL,
  PRIMARY KEY(`b`, `a`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'k_composite'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`k_composite_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`k_composite_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_foreign_src` (
  `id` INT NOT NULL,
  `a` INT NOT NULL,
  `b` STRING NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'k_foreign',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_foreign_sink` (
  `id` INT NOT NULL,
  `a` INT NOT NULL,
  `b` STRING NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'k_foreign'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`k_foreign_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`k_foreign_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_foreign_only_src` (
  `gen_id` INT NOT NULL,
  `qty` INT NULL
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'k_foreign_only',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_foreign_only_sink` (
  `gen_id` INT NOT NULL,
  `qty` INT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'k_foreign_only'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`k_foreign_only_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`k_foreign_only_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_none_src` (
  `v` INT NULL
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'k_none',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_none_sink` (
  `v` INT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'k_none'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`k_none_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`k_none_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_nullable_unique_src` (
  `email` STRING NULL,
  `v` INT NULL
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'k_nullable_unique',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_nullable_unique_sink` (
  `email` STRING NULL,
  `v` INT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'k_nullable_unique'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`k_nullable_unique_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`k_nullable_unique_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_unique_src` (
  `code` STRING NOT NULL,
  `v` INT NULL,
  PRIMARY KEY(`code`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'k_unique',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_unique_sink` (
  `code` STRING NOT NULL,
  `v` INT NULL,
  PRIMARY KEY(`code`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'k_unique'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`k_unique_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`k_unique_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_versioned_src` (
  `id` INT NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_types',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'k_versioned',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_types`.`k_versioned_sink` (
  `id` INT NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_types',
  'table-name' = 'k_versioned'
);

INSERT INTO `default_catalog`.`cddl_my_types`.`k_versioned_sink` SELECT * FROM `default_catalog`.`cddl_my_types`.`k_versioned_src`;
