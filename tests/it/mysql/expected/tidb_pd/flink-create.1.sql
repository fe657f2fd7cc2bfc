CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_my_shard`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_shard`.`cddl_my_shard__orders__auto_shard_src` (
  `id` BIGINT NOT NULL,
  `amount` DECIMAL(12, 2) NOT NULL,
  `created` TIMESTAMP NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'tidb-cdc',
  'database-name' = 'cddl_my_shard',
  'pd-addresses' = 'pd0:2379,pd1:2379',
  'table-name' = 'orders_[0-9]+'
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
