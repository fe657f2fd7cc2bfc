CREATE DATABASE IF NOT EXISTS `default_catalog`.`odd login`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`odd login`.`public__it's_src` (
  `id` INT NOT NULL,
  `say "hi"` STRING NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'odd login',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'p w''q\"x\',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'it''s',
  'username' = 'odd login'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`odd login`.`public__it's_sink` (
  `id` INT NOT NULL,
  `say "hi"` STRING NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'odd login',
  'table-name' = 'public__it''s'
);

INSERT INTO `default_catalog`.`odd login`.`public__it's_sink` SELECT * FROM `default_catalog`.`odd login`.`public__it's_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`odd login`.`public__plain_src` (
  `id` BIGINT NULL,
  `v` DECIMAL(27, 2) NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'odd login',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'p w''q\"x\',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'plain',
  'username' = 'odd login'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`odd login`.`public__plain_sink` (
  `id` BIGINT NULL,
  `v` DECIMAL(27, 2) NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'odd login',
  'table-name' = 'public__plain'
);

INSERT INTO `default_catalog`.`odd login`.`public__plain_sink` SELECT * FROM `default_catalog`.`odd login`.`public__plain_src`;
