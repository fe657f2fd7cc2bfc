CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_my_shard`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_shard`.`customers_src` (
  `id` INT NOT NULL,
  `name` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_shard',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'customers',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_shard`.`customers_sink` (
  `id` INT NOT NULL,
  `name` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_shard',
  'table-name' = 'customers'
);

INSERT INTO `default_catalog`.`cddl_my_shard`.`customers_sink` SELECT * FROM `default_catalog`.`cddl_my_shard`.`customers_src`;
