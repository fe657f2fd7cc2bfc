CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`sales__log_202_auto_shard_src` (
  `id` BIGINT NULL,
  `msg` STRING NULL,
  `at` TIMESTAMP NULL
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'sales',
  'table-name' = 'log_\d+',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`sales__log_202_auto_shard_sink` (
  `id` BIGINT NULL,
  `msg` STRING NULL,
  `at` TIMESTAMP NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'sales__log_202_auto_shard'
);

INSERT INTO `default_catalog`.`shop`.`sales__log_202_auto_shard_sink` SELECT * FROM `default_catalog`.`shop`.`sales__log_202_auto_shard_src`;
