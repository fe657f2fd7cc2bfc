CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_drift_shard`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shard`.`cddl_drift_shard__events__auto_shard_src` (
  `id` BIGINT NOT NULL,
  `kind` STRING NULL,
  `source` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_drift_shard',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'events_[0-9]+',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shard`.`cddl_drift_shard__events__auto_shard_sink` (
  `id` BIGINT NOT NULL,
  `kind` STRING NULL,
  `source` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_drift_shard',
  'table-name' = 'cddl_drift_shard__events__auto_shard'
);

INSERT INTO `default_catalog`.`cddl_drift_shard`.`cddl_drift_shard__events__auto_shard_sink` SELECT * FROM `default_catalog`.`cddl_drift_shard`.`cddl_drift_shard__events__auto_shard_src`;
