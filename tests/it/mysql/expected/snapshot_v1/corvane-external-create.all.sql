CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_my_types`;

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`all_types` (
  `id` INT(11) NOT NULL  COMMENT "the key",
  `c_tinyint` TINYINT(4) NULL  COMMENT "",
  `c_tinyint_u` SMALLINT(3)  NULL  COMMENT "",
  `c_bool` TINYINT(1) NOT NULL DEFAULT "0" COMMENT "ok",
  `c_smallint` SMALLINT(6) NULL  COMMENT "",
  `c_smallint_u` INT(5)  NULL  COMMENT "",
  `c_mediumint` INT(9) NULL  COMMENT "",
  `c_mediumint_u` BIGINT(8)  NULL  COMMENT "",
  `c_int` INT(11) NULL  COMMENT "",
  `c_int_u` BIGINT(10)  NULL  COMMENT "",
  `c_int_zf` BIGINT(10)  zerofill NULL  COMMENT "",
  `c_bigint` BIGINT(20) NULL  COMMENT "",
  `c_bigint_u` LARGEINT(20)  NULL  COMMENT "",
  `c_bit1` TINYINT NULL  COMMENT "",
  `c_bit7` TINYINT NULL  COMMENT "",
  `c_bit8` SMALLINT NULL  COMMENT "",
  `c_bit15` SMALLINT NULL  COMMENT "",
  `c_bit16` INT NULL  COMMENT "",
  `c_bit31` INT NULL  COMMENT "",
  `c_bit32` BIGINT NULL  COMMENT "",
  `c_bit63` BIGINT NULL  COMMENT "",
  `c_bit64` LARGEINT NULL  COMMENT "",
  `c_float` FLOAT NULL  COMMENT "",
  `c_double` DOUBLE NULL  COMMENT "",
  `c_decimal_10_2` DECIMAL(10, 2) NULL  COMMENT "",
  `c_decimal_27_2` DECIMAL(27, 2) NULL  COMMENT "",
  `c_decimal_30_4` DECIMAL(30, 4) NULL  COMMENT "",
  `c_decimal_38_10` DECIMAL(38, 10) NULL  COMMENT "",
  `c_decimal_65_0` STRING NULL  COMMENT "",
  `c_date` DATE NULL  COMMENT "",
  `c_time` DATETIME NULL  COMMENT "",
  `c_datetime` DATETIME NULL  COMMENT "",
  `c_timestamp` DATETIME NULL  COMMENT "",
  `c_char` STRING NULL  COMMENT "",
  `c_varchar` STRING NULL  COMMENT "",
  `c_binary` STRING NULL  COMMENT "",
  `c_varbinary` STRING NULL  COMMENT "",
  `c_tinytext` STRING NULL  COMMENT "",
  `c_text` STRING NULL  COMMENT "",
  `c_mediumtext` STRING NULL  COMMENT "",
  `c_longtext` STRING NULL  COMMENT "",
  `c_tinyblob` STRING NULL  COMMENT "",
  `c_blob` STRING NULL  COMMENT "",
  `c_mediumblob` STRING NULL  COMMENT "",
  `c_longblob` STRING NULL  COMMENT "",
  `c_enum` STRING NULL  COMMENT "",
  `c_set` STRING NULL  COMMENT "",
  `c_json` STRING NULL  COMMENT "",
  `c_year` STRING NULL  COMMENT "",
  `c_geometry` STRING NULL  COMMENT "",
  `c_point` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT "every type"
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "all_types",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`defaults` (
  `id` INT(11) NOT NULL  COMMENT "",
  `d_none_nullable` STRING NULL  COMMENT "",
  `d_none_not_null` STRING NOT NULL  COMMENT "",
  `d_null` STRING NULL  COMMENT "",
  `d_empty` STRING NOT NULL DEFAULT "" COMMENT "",
  `d_plain` STRING NULL DEFAULT "abc" COMMENT "",
  `d_null_text` STRING NULL DEFAULT "NULL" COMMENT "",
  `d_quotes` STRING NULL DEFAULT "it's \"q\"" COMMENT "",
  `d_backslash` STRING NULL DEFAULT "a\\b\\" COMMENT "",
  `d_line_break` STRING NULL DEFAULT "x
y" COMMENT "",
  `d_non_ascii` STRING NULL DEFAULT "ü中" COMMENT "",
  `d_int` INT(11) NOT NULL DEFAULT "0" COMMENT "",
  `d_negative` TINYINT(4) NULL DEFAULT "-1" COMMENT "",
  `d_decimal` DECIMAL(5, 2) NULL DEFAULT "1.50" COMMENT "",
  `d_enum` STRING NOT NULL DEFAULT "b" COMMENT "",
  `d_time` DATETIME NULL DEFAULT "10:00:00" COMMENT "",
  `d_date` DATE NOT NULL DEFAULT "2020-02-03" COMMENT "",
  `d_zero_date` DATE NULL  COMMENT "",
  `d_datetime` DATETIME NOT NULL DEFAULT "2020-01-02 03:04:05" COMMENT "",
  `d_zero_datetime` DATETIME NULL  COMMENT "",
  `d_now` DATETIME NULL  COMMENT "",
  `d_now3` DATETIME NULL  COMMENT "",
  `d_bit` TINYINT NOT NULL DEFAULT "5" COMMENT "",
  `d_bit_zero` TINYINT NULL DEFAULT "0" COMMENT "",
  `d_bit_max` LARGEINT NULL DEFAULT "9223372036854775807" COMMENT "",
  `d_expression` INT(11) NULL DEFAULT "(1 + 1)" COMMENT "",
  `d_uuid` STRING NULL DEFAULT "uuid()" COMMENT "",
  `c_comment` INT(11) NULL  COMMENT "say \"hi\" \\ back line  ü中 it's"
) ENGINE=mysql
COMMENT "defaults \"and\" comments"
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "defaults",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`k_composite` (
  `b` STRING NOT NULL  COMMENT "",
  `a` INT(11) NOT NULL  COMMENT "",
  `v` INT(11) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "k_composite",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`k_foreign` (
  `id` INT(11) NOT NULL  COMMENT "",
  `a` INT(11) NOT NULL  COMMENT "",
  `b` STRING NOT NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "k_foreign",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`k_foreign_only` (
  `gen_id` INT(11) NOT NULL  COMMENT "",
  `qty` INT(11) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "k_foreign_only",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`k_none` (
  `v` INT(11) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "k_none",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`k_nullable_unique` (
  `email` STRING NULL  COMMENT "",
  `v` INT(11) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "k_nullable_unique",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`k_unique` (
  `code` STRING NOT NULL  COMMENT "",
  `v` INT(11) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "k_unique",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_types`.`k_versioned` (
  `id` INT(11) NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_types",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "k_versioned",
  "user" = "cddl_my"
);

CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_my_shard`;

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_0` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders_0",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_1` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders_1",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_2` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders_2",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_3` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders_3",
  "user" = "cddl_my"
);

CREATE VIEW `mysql_external_cddl_my_shard`.`cddl_my_shard__orders__auto_shard` AS
SELECT * FROM `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_0`
UNION ALL
SELECT * FROM `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_1`
UNION ALL
SELECT * FROM `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_2`
UNION ALL
SELECT * FROM `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_3`;

CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_my_shop_0_auto_shard`;

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_01__orders` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `shop_id` INT(11) NOT NULL  COMMENT "",
  `note` STRING NULL  COMMENT "free text"
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "charset" = "utf8mb4",
  "database" = "cddl_my_shop_01",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_02__orders` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `shop_id` INT(11) NOT NULL  COMMENT "",
  `note` STRING NULL  COMMENT "free text"
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "charset" = "utf8mb4",
  "database" = "cddl_my_shop_02",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders",
  "user" = "cddl_my"
);

CREATE VIEW `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_0_auto_shard__orders` AS
SELECT * FROM `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_01__orders`
UNION ALL
SELECT * FROM `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_02__orders`;

CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_my_odd``db`;

CREATE EXTERNAL TABLE `mysql_external_cddl_my_odd``db`.`we``ird` (
  `co``l` INT(11) NOT NULL  COMMENT "",
  `an other` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_odd`db",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "we`ird",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`customers` (
  `id` INT(11) NOT NULL  COMMENT "",
  `name` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "customers",
  "user" = "cddl_my"
);
