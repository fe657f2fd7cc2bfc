CREATE DATABASE IF NOT EXISTS `default_catalog`.`ORCL19`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__ORDERS_src` (
  `CUSTOMER_ID` BIGINT NOT NULL,
  `ID` BIGINT NOT NULL,
  `NOTE` STRING NULL,
  PRIMARY KEY(`CUSTOMER_ID`, `ID`)
 NOT ENFORCED
) with (
  'connector' = 'oracle-cdc',
  'database-name' = 'ORCL19',
  'debezium.database.tablename.case.insensitive' = 'false',
  'debezium.log.mining.strategy' = 'online_catalog',
  'hostname' = '127.0.0.1',
  'password' = 'Ora''pw#1 x',
  'port' = '@PORT@',
  'schema-name' = 'APP_USER',
  'table-name' = 'ORDERS',
  'username' = 'app_user'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__ORDERS_sink` (
  `CUSTOMER_ID` BIGINT NOT NULL,
  `ID` BIGINT NOT NULL,
  `NOTE` STRING NULL,
  PRIMARY KEY(`CUSTOMER_ID`, `ID`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'ORCL19',
  'table-name' = 'APP_USER__ORDERS'
);

INSERT INTO `default_catalog`.`ORCL19`.`APP_USER__ORDERS_sink` SELECT * FROM `default_catalog`.`ORCL19`.`APP_USER__ORDERS_src`;
