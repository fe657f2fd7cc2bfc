CREATE DATABASE IF NOT EXISTS `default_catalog`.`ORCL11`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL11`.`APP_USER__LEGACY_src` (
  `ID` INT NOT NULL,
  `AMOUNT` DECIMAL(12, 2) NULL,
  PRIMARY KEY(`ID`)
 NOT ENFORCED
) with (
  'connector' = 'oracle-cdc',
  'database-name' = 'ORCL11',
  'debezium.database.tablename.case.insensitive' = 'false',
  'debezium.decimal.handling.mode' = 'STRING',
  'debezium.log.mining.strategy' = 'online_catalog',
  'hostname' = '127.0.0.1',
  'password' = 'Ora''pw#1 x',
  'port' = '@PORT@',
  'schema-name' = 'APP_USER',
  'table-name' = 'LEGACY',
  'username' = 'app_user'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL11`.`APP_USER__LEGACY_sink` (
  `ID` INT NOT NULL,
  `AMOUNT` DECIMAL(12, 2) NULL,
  PRIMARY KEY(`ID`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'ORCL11',
  'table-name' = 'APP_USER__LEGACY'
);

INSERT INTO `default_catalog`.`ORCL11`.`APP_USER__LEGACY_sink` SELECT * FROM `default_catalog`.`ORCL11`.`APP_USER__LEGACY_src`;
