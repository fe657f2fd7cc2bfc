CREATE DATABASE IF NOT EXISTS `default_catalog`.`Sales_CS`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`Sales_CS`.`crm__Accounts_src` (
  `AccountID` INT NOT NULL,
  `Größe` DECIMAL(10, 3) NULL,
  `Beschreibung😀` STRING NULL,
  PRIMARY KEY(`AccountID`)
 NOT ENFORCED
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'Sales_CS',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'crm',
  'table-name' = 'Accounts',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`Sales_CS`.`crm__Accounts_sink` (
  `AccountID` INT NOT NULL,
  `Größe` DECIMAL(10, 3) NULL,
  `Beschreibung😀` STRING NULL,
  PRIMARY KEY(`AccountID`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'Sales_CS',
  'table-name' = 'crm__Accounts'
);

INSERT INTO `default_catalog`.`Sales_CS`.`crm__Accounts_sink` SELECT * FROM `default_catalog`.`Sales_CS`.`crm__Accounts_src`;
