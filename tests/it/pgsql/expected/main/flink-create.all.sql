CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__MixedCase_src` (
  `Id` INT NOT NULL,
  `Name` STRING NULL,
  PRIMARY KEY(`Id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'MixedCase',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__MixedCase_sink` (
  `Id` INT NOT NULL,
  `Name` STRING NULL,
  PRIMARY KEY(`Id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__MixedCase'
);

INSERT INTO `default_catalog`.`shop`.`public__MixedCase_sink` SELECT * FROM `default_catalog`.`shop`.`public__MixedCase_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__all_types_src` (
  `id` INT NOT NULL,
  `c_smallint` SMALLINT NULL,
  `c_smallserial` SMALLINT NOT NULL,
  `c_integer` INT NOT NULL,
  `c_bigint` BIGINT NULL,
  `c_bigserial` BIGINT NOT NULL,
  `c_real` FLOAT NULL,
  `c_float24` FLOAT NULL,
  `c_double` DOUBLE NULL,
  `c_float` DOUBLE NULL,
  `c_boolean` BOOLEAN NULL,
  `c_date` DATE NULL,
  `c_ts` TIMESTAMP NULL,
  `c_ts3` TIMESTAMP NULL,
  `c_tstz` TIMESTAMP NULL,
  `c_numeric` DECIMAL(27, 0) NULL,
  `c_numeric_10_2` DECIMAL(10, 2) NULL,
  `c_numeric_40_5` DECIMAL(27, 5) NULL,
  `c_numeric_30_29` DECIMAL(27, 26) NULL,
  `c_numeric_5_5` DECIMAL(5, 5) NULL,
  `c_decimal` DECIMAL(12, 4) NULL,
  `c_money` DECIMAL(27, 2) NULL,
  `c_bit` TINYINT NULL,
  `c_bit12` SMALLINT NULL,
  `c_bit40` BIGINT NULL,
  `c_bit64` LARGEINT NULL,
  `c_varbit` TINYINT NULL,
  `c_varbit40` BIGINT NULL,
  `c_char` STRING NULL,
  `c_varchar` STRING NULL,
  `c_text` STRING NULL,
  `c_json` STRING NULL,
  `c_jsonb` STRING NULL,
  `c_uuid` STRING NULL,
  `c_bytea` STRING NULL,
  `c_int_array` STRING NULL,
  `c_text_array` STRING NULL,
  `c_interval` STRING NULL,
  `c_time` STRING NULL,
  `c_timetz` STRING NULL,
  `c_mood` STRING NULL,
  `c_posint` INT NULL,
  `c_inet` STRING NULL,
  `c_xml` STRING NULL,
  `MixedCol` INT NULL,
  `we``ird col` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'all_types',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__all_types_sink` (
  `id` INT NOT NULL,
  `c_smallint` SMALLINT NULL,
  `c_smallserial` SMALLINT NOT NULL,
  `c_integer` INT NOT NULL,
  `c_bigint` BIGINT NULL,
  `c_bigserial` BIGINT NOT NULL,
  `c_real` FLOAT NULL,
  `c_float24` FLOAT NULL,
  `c_double` DOUBLE NULL,
  `c_float` DOUBLE NULL,
  `c_boolean` BOOLEAN NULL,
  `c_date` DATE NULL,
  `c_ts` TIMESTAMP NULL,
  `c_ts3` TIMESTAMP NULL,
  `c_tstz` TIMESTAMP NULL,
  `c_numeric` DECIMAL(27, 0) NULL,
  `c_numeric_10_2` DECIMAL(10, 2) NULL,
  `c_numeric_40_5` DECIMAL(27, 5) NULL,
  `c_numeric_30_29` DECIMAL(27, 26) NULL,
  `c_numeric_5_5` DECIMAL(5, 5) NULL,
  `c_decimal` DECIMAL(12, 4) NULL,
  `c_money` DECIMAL(27, 2) NULL,
  `c_bit` TINYINT NULL,
  `c_bit12` SMALLINT NULL,
  `c_bit40` BIGINT NULL,
  `c_bit64` LARGEINT NULL,
  `c_varbit` TINYINT NULL,
  `c_varbit40` BIGINT NULL,
  `c_char` STRING NULL,
  `c_varchar` STRING NULL,
  `c_text` STRING NULL,
  `c_json` STRING NULL,
  `c_jsonb` STRING NULL,
  `c_uuid` STRING NULL,
  `c_bytea` STRING NULL,
  `c_int_array` STRING NULL,
  `c_text_array` STRING NULL,
  `c_interval` STRING NULL,
  `c_time` STRING NULL,
  `c_timetz` STRING NULL,
  `c_mood` STRING NULL,
  `c_posint` INT NULL,
  `c_inet` STRING NULL,
  `c_xml` STRING NULL,
  `MixedCol` INT NULL,
  `we``ird col` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__all_types'
);

INSERT INTO `default_catalog`.`shop`.`public__all_types_sink` SELECT * FROM `default_catalog`.`shop`.`public__all_types_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__dot.ted_src` (
  `a` INT NULL,
  `b c` STRING NULL,
  `d` DATE NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'dot.ted',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__dot.ted_sink` (
  `a` INT NULL,
  `b c` STRING NULL,
  `d` DATE NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__dot.ted'
);

INSERT INTO `default_catalog`.`shop`.`public__dot.ted_sink` SELECT * FROM `default_catalog`.`shop`.`public__dot.ted_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__exact_pkey_src` (
  `id` INT NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'exact_pkey',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__exact_pkey_sink` (
  `id` INT NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__exact_pkey'
);

INSERT INTO `default_catalog`.`shop`.`public__exact_pkey_sink` SELECT * FROM `default_catalog`.`shop`.`public__exact_pkey_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__fk_only_src` (
  `gen_id` INT NOT NULL,
  `qty` INT NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'fk_only',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__fk_only_sink` (
  `gen_id` INT NOT NULL,
  `qty` INT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__fk_only'
);

INSERT INTO `default_catalog`.`shop`.`public__fk_only_sink` SELECT * FROM `default_catalog`.`shop`.`public__fk_only_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__measurements_src` (
  `id` BIGINT NOT NULL,
  `logdate` DATE NOT NULL,
  `reading` DECIMAL(8, 3) NULL,
  PRIMARY KEY(`id`, `logdate`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = '(measurements_2023|measurements_2024)',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__measurements_sink` (
  `id` BIGINT NOT NULL,
  `logdate` DATE NOT NULL,
  `reading` DECIMAL(8, 3) NULL,
  PRIMARY KEY(`id`, `logdate`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__measurements'
);

INSERT INTO `default_catalog`.`shop`.`public__measurements_sink` SELECT * FROM `default_catalog`.`shop`.`public__measurements_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__order_items_src` (
  `order_id` INT NOT NULL,
  `line_no` SMALLINT NOT NULL,
  `sku` STRING NOT NULL,
  `qty` INT NOT NULL,
  PRIMARY KEY(`order_id`, `line_no`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'order_items',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__order_items_sink` (
  `order_id` INT NOT NULL,
  `line_no` SMALLINT NOT NULL,
  `sku` STRING NOT NULL,
  `qty` INT NOT NULL,
  PRIMARY KEY(`order_id`, `line_no`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__order_items'
);

INSERT INTO `default_catalog`.`shop`.`public__order_items_sink` SELECT * FROM `default_catalog`.`shop`.`public__order_items_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__order_lines_src` (
  `order_id` INT NOT NULL,
  `line_no` SMALLINT NOT NULL,
  `note` STRING NULL,
  `qty` INT NULL,
  PRIMARY KEY(`order_id`, `line_no`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'order_lines',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__order_lines_sink` (
  `order_id` INT NOT NULL,
  `line_no` SMALLINT NOT NULL,
  `note` STRING NULL,
  `qty` INT NULL,
  PRIMARY KEY(`order_id`, `line_no`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__order_lines'
);

INSERT INTO `default_catalog`.`shop`.`public__order_lines_sink` SELECT * FROM `default_catalog`.`shop`.`public__order_lines_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__orders_src` (
  `id` INT NOT NULL,
  `code` STRING NOT NULL,
  `customer_id` BIGINT NULL,
  `amount` DECIMAL(10, 2) NOT NULL,
  `created_at` TIMESTAMP NOT NULL,
  `note` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'orders',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__orders_sink` (
  `id` INT NOT NULL,
  `code` STRING NOT NULL,
  `customer_id` BIGINT NULL,
  `amount` DECIMAL(10, 2) NOT NULL,
  `created_at` TIMESTAMP NOT NULL,
  `note` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__orders'
);

INSERT INTO `default_catalog`.`shop`.`public__orders_sink` SELECT * FROM `default_catalog`.`shop`.`public__orders_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__pk_named_src` (
  `id` BIGINT NOT NULL,
  `label` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'pk_named',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__pk_named_sink` (
  `id` BIGINT NOT NULL,
  `label` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__pk_named'
);

INSERT INTO `default_catalog`.`shop`.`public__pk_named_sink` SELECT * FROM `default_catalog`.`shop`.`public__pk_named_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__with blank_src` (
  `a` INT NULL,
  `b` STRING NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'with blank',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__with blank_sink` (
  `a` INT NULL,
  `b` STRING NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__with blank'
);

INSERT INTO `default_catalog`.`shop`.`public__with blank_sink` SELECT * FROM `default_catalog`.`shop`.`public__with blank_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`sales__customers_src` (
  `id` BIGINT NOT NULL,
  `email` STRING NOT NULL,
  `name` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'sales',
  'table-name' = 'customers',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`sales__customers_sink` (
  `id` BIGINT NOT NULL,
  `email` STRING NOT NULL,
  `name` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'sales__customers'
);

INSERT INTO `default_catalog`.`shop`.`sales__customers_sink` SELECT * FROM `default_catalog`.`shop`.`sales__customers_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`sales__orders_src` (
  `id` BIGINT NOT NULL,
  `total` DECIMAL(27, 2) NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'sales',
  'table-name' = 'orders',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`sales__orders_sink` (
  `id` BIGINT NOT NULL,
  `total` DECIMAL(27, 2) NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'sales__orders'
);

INSERT INTO `default_catalog`.`shop`.`sales__orders_sink` SELECT * FROM `default_catalog`.`shop`.`sales__orders_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__events_0_auto_shard_src` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NULL,
  `payload` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'events_\d+',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`public__events_0_auto_shard_sink` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NULL,
  `payload` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'public__events_0_auto_shard'
);

INSERT INTO `default_catalog`.`shop`.`public__events_0_auto_shard_sink` SELECT * FROM `default_catalog`.`shop`.`public__events_0_auto_shard_src`;

CREATE DATABASE IF NOT EXISTS `default_catalog`.`crm`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`Mixed Schema__Odd Table_src` (
  `k` INT NOT NULL,
  `v` DECIMAL(27, 0) NULL,
  PRIMARY KEY(`k`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'Mixed Schema',
  'table-name' = 'Odd Table',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`Mixed Schema__Odd Table_sink` (
  `k` INT NOT NULL,
  `v` DECIMAL(27, 0) NULL,
  PRIMARY KEY(`k`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'Mixed Schema__Odd Table'
);

INSERT INTO `default_catalog`.`crm`.`Mixed Schema__Odd Table_sink` SELECT * FROM `default_catalog`.`crm`.`Mixed Schema__Odd Table_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__contacts_src` (
  `id` INT NULL,
  `changed_at` TIMESTAMP NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'audit',
  'table-name' = 'contacts',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__contacts_sink` (
  `id` INT NULL,
  `changed_at` TIMESTAMP NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'audit__contacts'
);

INSERT INTO `default_catalog`.`crm`.`audit__contacts_sink` SELECT * FROM `default_catalog`.`crm`.`audit__contacts_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__log_2023_src` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NOT NULL,
  `what` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'audit',
  'table-name' = 'log_2023',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__log_2023_sink` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NOT NULL,
  `what` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'audit__log_2023'
);

INSERT INTO `default_catalog`.`crm`.`audit__log_2023_sink` SELECT * FROM `default_catalog`.`crm`.`audit__log_2023_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__log_2024_src` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NOT NULL,
  `what` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'audit',
  'table-name' = 'log_2024',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__log_2024_sink` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NOT NULL,
  `what` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'audit__log_2024'
);

INSERT INTO `default_catalog`.`crm`.`audit__log_2024_sink` SELECT * FROM `default_catalog`.`crm`.`audit__log_2024_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`public__contacts_src` (
  `id` INT NOT NULL,
  `email` STRING NOT NULL,
  `full_name` STRING NULL,
  `tags` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'contacts',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`public__contacts_sink` (
  `id` INT NOT NULL,
  `email` STRING NOT NULL,
  `full_name` STRING NULL,
  `tags` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'public__contacts'
);

INSERT INTO `default_catalog`.`crm`.`public__contacts_sink` SELECT * FROM `default_catalog`.`crm`.`public__contacts_src`;
