CREATE DATABASE IF NOT EXISTS `default_catalog`.`odd-db`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`odd-db`.`select_src` (
  `k` INT NULL,
  `v` STRING NULL
) with (
  'connector' = '',
  'database-name' = 'odd-db',
  'hostname' = '@HOST@',
  'password' = '@PASSWORD@',
  'port' = '@PORT@',
  'table-name' = 'select',
  'username' = '@USER@'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`odd-db`.`select_sink` (
  `k` INT NULL,
  `v` STRING NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'odd-db',
  'table-name' = 'select'
);

INSERT INTO `default_catalog`.`odd-db`.`select_sink` SELECT * FROM `odd-db`.`select`;
