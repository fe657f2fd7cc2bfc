CREATE DATABASE IF NOT EXISTS `default_catalog`.`big`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`big`.`t1000_src` (
  `x` INT NULL
) with (
  'connector' = '',
  'database-name' = 'big',
  'hostname' = '@HOST@',
  'password' = '@PASSWORD@',
  'port' = '@PORT@',
  'table-name' = 't1000',
  'username' = '@USER@'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`big`.`t1000_sink` (
  `x` INT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'big',
  'table-name' = 't1000'
);

INSERT INTO `default_catalog`.`big`.`t1000_sink` SELECT * FROM `big`.`t1000`;
