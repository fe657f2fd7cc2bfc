CREATE DATABASE IF NOT EXISTS `default_catalog`.`sales`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`sales`.`orders_src` (
  `id` BIGINT NULL,
  `customer` STRING NULL,
  `amount` DECIMAL(12, 2) NULL,
  `created` TIMESTAMP NULL,
  `dt` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = '',
  'database-name' = 'sales',
  'hostname' = '@HOST@',
  'password' = '@PASSWORD@',
  'port' = '@PORT@',
  'table-name' = 'orders',
  'username' = '@USER@'
);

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
