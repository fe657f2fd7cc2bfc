CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__events_2024_src` (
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
  'schema-name' = 'prod',
  'table-name' = 'events_2024',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`prod__events_2024_sink` (
  `id` BIGINT NOT NULL,
  `ts` TIMESTAMP NOT NULL,
  `v` STRING NULL,
  PRIMARY KEY(`id`, `ts`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'prod__events_2024'
);

INSERT INTO `default_catalog`.`shop`.`prod__events_2024_sink` SELECT * FROM `default_catalog`.`shop`.`prod__events_2024_src`;
