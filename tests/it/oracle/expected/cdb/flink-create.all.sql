CREATE DATABASE IF NOT EXISTS `default_catalog`.`ORCLPDB1`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCLPDB1`.`APP_USER__ACCOUNTS_src` (
  `ID` INT NOT NULL,
  `BALANCE` DECIMAL(20, 4) NULL,
  PRIMARY KEY(`ID`)
 NOT ENFORCED
) with (
  'connector' = 'oracle-cdc',
  'database-name' = 'ORCLCDB',
  'debezium.database.pdb.name' = 'ORCLPDB1',
  'debezium.database.tablename.case.insensitive' = 'false',
  'debezium.log.mining.strategy' = 'online_catalog',
  'hostname' = '127.0.0.1',
  'password' = 'Ora''pw#1 x',
  'port' = '@PORT@',
  'schema-name' = 'APP_USER',
  'table-name' = 'ACCOUNTS',
  'username' = 'app_user'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCLPDB1`.`APP_USER__ACCOUNTS_sink` (
  `ID` INT NOT NULL,
  `BALANCE` DECIMAL(20, 4) NULL,
  PRIMARY KEY(`ID`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'ORCLPDB1',
  'table-name' = 'APP_USER__ACCOUNTS'
);

INSERT INTO `default_catalog`.`ORCLPDB1`.`APP_USER__ACCOUNTS_sink` SELECT * FROM `default_catalog`.`ORCLPDB1`.`APP_USER__ACCOUNTS_src`;

CREATE DATABASE IF NOT EXISTS `default_catalog`.`ORCL19`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__CUSTOMERS_src` (
  `ID` BIGINT NOT NULL,
  `NAME` STRING NULL,
  `EMAIL` STRING NOT NULL,
  PRIMARY KEY(`ID`)
 NOT ENFORCED
) with (
  'connector' = 'oracle-cdc',
  'database-name' = 'ORCLCDB',
  'debezium.database.pdb.name' = 'ORCL19',
  'debezium.database.tablename.case.insensitive' = 'false',
  'debezium.log.mining.strategy' = 'online_catalog',
  'hostname' = '127.0.0.1',
  'password' = 'Ora''pw#1 x',
  'port' = '@PORT@',
  'schema-name' = 'APP_USER',
  'table-name' = 'CUSTOMERS',
  'username' = 'app_user'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__CUSTOMERS_sink` (
  `ID` BIGINT NOT NULL,
  `NAME` STRING NULL,
  `EMAIL` STRING NOT NULL,
  PRIMARY KEY(`ID`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'ORCL19',
  'table-name' = 'APP_USER__CUSTOMERS'
);

INSERT INTO `default_catalog`.`ORCL19`.`APP_USER__CUSTOMERS_sink` SELECT * FROM `default_catalog`.`ORCL19`.`APP_USER__CUSTOMERS_src`;
