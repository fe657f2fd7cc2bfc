CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__events_src` (
  `id` BIGINT NOT NULL,
  `ts` TIMESTAMP NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`id`, `ts`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = '(prod|prod_parts)',
  'table-name' = '(events_2024|events_2025_h0|events_2025_h1|events_2023)',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__events_sink` (
  `id` BIGINT NOT NULL,
  `ts` TIMESTAMP NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`id`, `ts`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__events'
);

INSERT INTO `default_catalog`.`shop`.`prod__events_sink` SELECT * FROM `default_catalog`.`shop`.`prod__events_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__inh_child_src` (
  `id` INT NOT NULL,
  `v` STRING NULL,
  `extra` INT NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'prod',
  'table-name' = 'inh_child',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__inh_child_sink` (
  `id` INT NOT NULL,
  `v` STRING NULL,
  `extra` INT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__inh_child'
);

INSERT INTO `default_catalog`.`shop`.`prod__inh_child_sink` SELECT * FROM `default_catalog`.`shop`.`prod__inh_child_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__inh_parent_src` (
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
  'schema-name' = 'prod',
  'table-name' = 'inh_parent',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__inh_parent_sink` (
  `id` INT NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__inh_parent'
);

INSERT INTO `default_catalog`.`shop`.`prod__inh_parent_sink` SELECT * FROM `default_catalog`.`shop`.`prod__inh_parent_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__logs_src` (
  `id` INT NOT NULL,
  `at` DATE NOT NULL,
  `what` STRING NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'prod',
  'table-name' = 'logs_2025',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__logs_sink` (
  `id` INT NOT NULL,
  `at` DATE NOT NULL,
  `what` STRING NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__logs'
);

INSERT INTO `default_catalog`.`shop`.`prod__logs_sink` SELECT * FROM `default_catalog`.`shop`.`prod__logs_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_src` (
  `b` INT NOT NULL,
  `a` INT NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`b`, `a`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'prod',
  'table-name' = 'uidx',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_sink` (
  `b` INT NOT NULL,
  `a` INT NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`b`, `a`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__uidx'
);

INSERT INTO `default_catalog`.`shop`.`prod__uidx_sink` SELECT * FROM `default_catalog`.`shop`.`prod__uidx_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_both_src` (
  `code` STRING NOT NULL,
  `id` INT NOT NULL,
  PRIMARY KEY(`code`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'prod',
  'table-name' = 'uidx_both',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_both_sink` (
  `code` STRING NOT NULL,
  `id` INT NOT NULL,
  PRIMARY KEY(`code`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__uidx_both'
);

INSERT INTO `default_catalog`.`shop`.`prod__uidx_both_sink` SELECT * FROM `default_catalog`.`shop`.`prod__uidx_both_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_expr_src` (
  `id` INT NOT NULL,
  `v` STRING NOT NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'prod',
  'table-name' = 'uidx_expr',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_expr_sink` (
  `id` INT NOT NULL,
  `v` STRING NOT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__uidx_expr'
);

INSERT INTO `default_catalog`.`shop`.`prod__uidx_expr_sink` SELECT * FROM `default_catalog`.`shop`.`prod__uidx_expr_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_nullable_src` (
  `id` INT NULL,
  `v` STRING NOT NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'prod',
  'table-name' = 'uidx_nullable',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_nullable_sink` (
  `id` INT NULL,
  `v` STRING NOT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__uidx_nullable'
);

INSERT INTO `default_catalog`.`shop`.`prod__uidx_nullable_sink` SELECT * FROM `default_catalog`.`shop`.`prod__uidx_nullable_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_partial_src` (
  `id` INT NOT NULL,
  `v` STRING NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'prod',
  'table-name' = 'uidx_partial',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__uidx_partial_sink` (
  `id` INT NOT NULL,
  `v` STRING NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__uidx_partial'
);

INSERT INTO `default_catalog`.`shop`.`prod__uidx_partial_sink` SELECT * FROM `default_catalog`.`shop`.`prod__uidx_partial_src`;
