CREATE DATABASE IF NOT EXISTS `default_catalog`.`ods_nmshop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ods_nmshop`.`t_customers_src` (
  `Id` INT NOT NULL,
  `Name` STRING NULL,
  PRIMARY KEY(`Id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'NmShop',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'Customers',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ods_nmshop`.`t_customers_sink` (
  `Id` INT NOT NULL,
  `Name` STRING NULL,
  PRIMARY KEY(`Id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'ods_nmshop',
  'table-name' = 't_customers'
);

INSERT INTO `default_catalog`.`ods_nmshop`.`t_customers_sink` SELECT * FROM `default_catalog`.`ods_nmshop`.`t_customers_src`;
