CREATE DATABASE IF NOT EXISTS `default_catalog`.`ods_nmshop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ods_nmshop`.`nmshop__orders__auto_shard_src` (
  `Id` INT NOT NULL,
  `Total` DECIMAL(10, 2) NULL,
  PRIMARY KEY(`Id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'NmShop',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'Orders_[0-9]+',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ods_nmshop`.`nmshop__orders__auto_shard_sink` (
  `Id` INT NOT NULL,
  `Total` DECIMAL(10, 2) NULL,
  PRIMARY KEY(`Id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'ods_nmshop',
  'table-name' = 'nmshop__orders__auto_shard'
);

INSERT INTO `default_catalog`.`ods_nmshop`.`nmshop__orders__auto_shard_sink` SELECT * FROM `default_catalog`.`ods_nmshop`.`nmshop__orders__auto_shard_src`;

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
