CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_my_shop_0_auto_shard`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_shop_0_auto_shard`.`cddl_my_shop_0_auto_shard__orders_src` (
  `id` BIGINT NOT NULL,
  `shop_id` INT NOT NULL,
  `note` STRING NULL,
  PRIMARY KEY(`id`, `shop_id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_shop_0[12]',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'orders',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_shop_0_auto_shard`.`cddl_my_shop_0_auto_shard__orders_sink` (
  `id` BIGINT NOT NULL,
  `shop_id` INT NOT NULL,
  `note` STRING NULL,
  PRIMARY KEY(`id`, `shop_id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_shop_0_auto_shard',
  'sink.label-prefix' = 'shop',
  'table-name' = 'cddl_my_shop_0_auto_shard__orders'
);

INSERT INTO `default_catalog`.`cddl_my_shop_0_auto_shard`.`cddl_my_shop_0_auto_shard__orders_sink` SELECT * FROM `default_catalog`.`cddl_my_shop_0_auto_shard`.`cddl_my_shop_0_auto_shard__orders_src`;
