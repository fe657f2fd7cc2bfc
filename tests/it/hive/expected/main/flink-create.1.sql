CREATE DATABASE IF NOT EXISTS `default_catalog`.`sales`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`sales`.`events_src` (
  `id` INT NULL,
  `kind` STRING NULL,
  `payload` STRING NULL,
  `year` INT NULL,
  `month` INT NULL,
  PRIMARY KEY(`id`, `kind`)
 NOT ENFORCED
) with (
  'connector' = '',
  'database-name' = 'sales',
  'hostname' = '@HOST@',
  'password' = '@PASSWORD@',
  'port' = '@PORT@',
  'table-name' = 'events',
  'username' = '@USER@'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`sales`.`events_sink` (
  `id` INT NULL,
  `kind` STRING NULL,
  `payload` STRING NULL,
  `year` INT NULL,
  `month` INT NULL,
  PRIMARY KEY(`id`, `kind`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'sales',
  'table-name' = 'events'
);

INSERT INTO `default_catalog`.`sales`.`events_sink` SELECT * FROM `sales`.`events`;
