CREATE DATABASE IF NOT EXISTS `default_catalog`.`ORCL19`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__EVENTS_202_auto_shard_src` (
  `ID` BIGINT NOT NULL,
  `AT` TIMESTAMP NULL,
  PRIMARY KEY(`ID`)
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
  'table-name' = 'EVENTS_\d+',
  'username' = 'app_user'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__EVENTS_202_auto_shard_sink` (
  `ID` BIGINT NOT NULL,
  `AT` TIMESTAMP NULL,
  PRIMARY KEY(`ID`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'ORCL19',
  'table-name' = 'APP_USER__EVENTS_202_auto_shard'
);

INSERT INTO `default_catalog`.`ORCL19`.`APP_USER__EVENTS_202_auto_shard_sink` SELECT * FROM `default_catalog`.`ORCL19`.`APP_USER__EVENTS_202_auto_shard_src`;
