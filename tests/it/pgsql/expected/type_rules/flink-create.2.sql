CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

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
