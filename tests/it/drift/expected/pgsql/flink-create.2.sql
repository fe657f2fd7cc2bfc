CREATE DATABASE IF NOT EXISTS `default_catalog`.`drift_shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__events__auto_shard_src` (
  `id` BIGINT NOT NULL,
  `kind` STRING NULL,
  `source` STRING NULL,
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
  'table-name' = 'events_\d+',
  'username' = 'postgres'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`drift_shop`.`public__events__auto_shard_sink` (
  `id` BIGINT NOT NULL,
  `kind` STRING NULL,
  `source` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'drift_shop',
  'table-name' = 'public__events__auto_shard'
);

INSERT INTO `default_catalog`.`drift_shop`.`public__events__auto_shard_sink` SELECT * FROM `default_catalog`.`drift_shop`.`public__events__auto_shard_src`;
