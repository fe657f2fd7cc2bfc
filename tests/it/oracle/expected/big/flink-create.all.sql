CREATE DATABASE IF NOT EXISTS `default_catalog`.`ORCLBIG`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCLBIG`.`APP_USER__T_auto_shard_src` (
  `ID` INT NOT NULL
) with (
  'connector' = 'oracle-cdc',
  'database-name' = 'ORCLBIG',
  'debezium.database.tablename.case.insensitive' = 'false',
  'debezium.log.mining.strategy' = 'online_catalog',
  'hostname' = '127.0.0.1',
  'password' = 'Ora''pw#1 x',
  'port' = '@PORT@',
  'schema-name' = 'APP_USER',
  'table-name' = '.*',
  'username' = 'app_user'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCLBIG`.`APP_USER__T_auto_shard_sink` (
  `ID` INT NOT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'ORCLBIG',
  'table-name' = 'APP_USER__T_auto_shard'
);

INSERT INTO `default_catalog`.`ORCLBIG`.`APP_USER__T_auto_shard_sink` SELECT * FROM `default_catalog`.`ORCLBIG`.`APP_USER__T_auto_shard_src`;
