CREATE DATABASE IF NOT EXISTS `default_catalog`.`drift_shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__notes_src` (
  `id` INT NOT NULL,
  `body` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'drift_shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'adminpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'notes',
  'username' = 'postgres'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__notes_sink` (
  `id` INT NOT NULL,
  `body` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'drift_shop',
  'table-name' = 'public__notes'
);

INSERT INTO `default_catalog`.`drift_shop`.`public__notes_sink` SELECT * FROM `default_catalog`.`drift_shop`.`public__notes_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__order_lines_src` (
  `order_id` INT NOT NULL,
  `line` INT NOT NULL,
  `sku` STRING NULL,
  PRIMARY KEY(`order_id`, `line`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'drift_shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'adminpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'order_lines',
  'username' = 'postgres'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__order_lines_sink` (
  `order_id` INT NOT NULL,
  `line` INT NOT NULL,
  `sku` STRING NULL,
  PRIMARY KEY(`order_id`, `line`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'drift_shop',
  'table-name' = 'public__order_lines'
);

INSERT INTO `default_catalog`.`drift_shop`.`public__order_lines_sink` SELECT * FROM `default_catalog`.`drift_shop`.`public__order_lines_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__orders_src` (
  `id` INT NOT NULL,
  `qty` BIGINT NULL,
  `price` DECIMAL(12, 2) NULL,
  `ratio` DOUBLE NULL,
  `status` SMALLINT NULL,
  `channel` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'drift_shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'adminpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'orders',
  'username' = 'postgres'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__orders_sink` (
  `id` INT NOT NULL,
  `qty` BIGINT NULL,
  `price` DECIMAL(12, 2) NULL,
  `ratio` DOUBLE NULL,
  `status` SMALLINT NULL,
  `channel` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'drift_shop',
  'table-name' = 'public__orders'
);

INSERT INTO `default_catalog`.`drift_shop`.`public__orders_sink` SELECT * FROM `default_catalog`.`drift_shop`.`public__orders_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__refunds_src` (
  `id` INT NOT NULL,
  `order_id` INT NOT NULL,
  `amount` DECIMAL(10, 2) NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'drift_shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'adminpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'refunds',
  'username' = 'postgres'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__refunds_sink` (
  `id` INT NOT NULL,
  `order_id` INT NOT NULL,
  `amount` DECIMAL(10, 2) NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'drift_shop',
  'table-name' = 'public__refunds'
);

INSERT INTO `default_catalog`.`drift_shop`.`public__refunds_sink` SELECT * FROM `default_catalog`.`drift_shop`.`public__refunds_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__stock_src` (
  `id` INT NOT NULL,
  `amount` INT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'drift_shop',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'adminpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'stock',
  'username' = 'postgres'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__stock_sink` (
  `id` INT NOT NULL,
  `amount` INT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'drift_shop',
  'table-name' = 'public__stock'
);

INSERT INTO `default_catalog`.`drift_shop`.`public__stock_sink` SELECT * FROM `default_catalog`.`drift_shop`.`public__stock_src`;
