CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_my_shard`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_shard`.`cddl_my_shard__orders__auto_shard_src` (
  `id` BIGINT NOT NULL,
  `amount` DECIMAL(12, 2) NOT NULL,
  `created` TIMESTAMP NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_shard',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'server-id' = '5400-5404',
  'table-name' = 'orders_[0-9]+',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_shard`.`cddl_my_shard__orders__auto_shard_sink` (
  `id` BIGINT NOT NULL,
  `amount` DECIMAL(12, 2) NOT NULL,
  `created` TIMESTAMP NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_shard',
  'table-name' = 'cddl_my_shard__orders__auto_shard'
);

INSERT INTO `default_catalog`.`cddl_my_shard`.`cddl_my_shard__orders__auto_shard_sink` SELECT * FROM `default_catalog`.`cddl_my_shard`.`cddl_my_shard__orders__auto_shard_src`;
