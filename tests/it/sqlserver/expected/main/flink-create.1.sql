CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__customers_src` (
  `id` INT NOT NULL,
  `email` STRING NOT NULL,
  `名前` STRING NULL,
  `note😀` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'customers',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__customers_sink` (
  `id` INT NOT NULL,
  `email` STRING NOT NULL,
  `名前` STRING NULL,
  `note😀` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__customers'
);

INSERT INTO `default_catalog`.`shop`.`dbo__customers_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__customers_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__order_items_src` (
  `order_id` BIGINT NOT NULL,
  `line_no` SMALLINT NOT NULL,
  `sku` STRING NOT NULL,
  `qty` INT NOT NULL,
  PRIMARY KEY(`order_id`, `line_no`)
 NOT ENFORCED
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'order_items',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__order_items_sink` (
  `order_id` BIGINT NOT NULL,
  `line_no` SMALLINT NOT NULL,
  `sku` STRING NOT NULL,
  `qty` INT NOT NULL,
  PRIMARY KEY(`order_id`, `line_no`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__order_items'
);

INSERT INTO `default_catalog`.`shop`.`dbo__order_items_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__order_items_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__orders_src` (
  `id` BIGINT NOT NULL,
  `customer_id` INT NOT NULL,
  `placed_at` TIMESTAMP NOT NULL,
  `total` DECIMAL(18, 2) NOT NULL,
  `status` SMALLINT NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'orders',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__orders_sink` (
  `id` BIGINT NOT NULL,
  `customer_id` INT NOT NULL,
  `placed_at` TIMESTAMP NOT NULL,
  `total` DECIMAL(18, 2) NOT NULL,
  `status` SMALLINT NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__orders'
);

INSERT INTO `default_catalog`.`shop`.`dbo__orders_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__orders_src`;
