CREATE DATABASE IF NOT EXISTS `default_catalog`.`ORCL19`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__CUSTOMERS_src` (
  `ID` BIGINT NOT NULL,
  `NAME` STRING NULL,
  `EMAIL` STRING NOT NULL,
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

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__NUMBERS_src` (
  `N_1` BOOLEAN NULL,
  `N_2` TINYINT NULL,
  `N_4` SMALLINT NULL,
  `N_9` INT NULL,
  `N_18` BIGINT NULL,
  `N_19` DECIMAL(19, 0) NULL,
  `N_10_2` DECIMAL(10, 2) NULL,
  `N_1_1` DECIMAL(1, 1) NULL,
  `N_30_2` STRING NULL,
  `N_38` STRING NULL,
  `N_PLAIN` STRING NULL,
  `N_STAR_2` STRING NULL,
  `N_STAR_0` STRING NULL,
  `N_2_5` DECIMAL(5, 5) NULL,
  `N_10_NEG2` BIGINT NULL,
  `F_126` DOUBLE NULL,
  `F_23` FLOAT NULL,
  `F_24` DOUBLE NULL,
  `BF` FLOAT NULL,
  `BD` STRING NULL,
  `D` TIMESTAMP NULL,
  `TS` TIMESTAMP(6) NULL,
  `TS_TZ` TIMESTAMP_LTZ(6) NULL,
  `TS_LTZ` TIMESTAMP_LTZ(3) NULL,
  `IV` BIGINT NULL,
  `IV_DS` STRING NULL,
  `IV_YM` STRING NULL,
  `C` STRING NULL,
  `NC` STRING NULL,
  `CL` STRING NULL,
  `X` STRING NULL,
  `R` STRING NULL,
  `B` STRING NULL,
  `L` STRING NULL
) with (
  'connector' = 'oracle-cdc',
  'database-name' = 'ORCL19',
  'debezium.database.tablename.case.insensitive' = 'false',
  'debezium.log.mining.strategy' = 'online_catalog',
  'hostname' = '127.0.0.1',
  'password' = 'Ora''pw#1 x',
  'port' = '@PORT@',
  'schema-name' = 'APP_USER',
  'table-name' = 'NUMBERS',
  'username' = 'app_user'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`ORCL19`.`APP_USER__NUMBERS_sink` (
  `N_1` BOOLEAN NULL,
  `N_2` TINYINT NULL,
  `N_4` SMALLINT NULL,
  `N_9` INT NULL,
  `N_18` BIGINT NULL,
  `N_19` DECIMAL(19, 0) NULL,
  `N_10_2` DECIMAL(10, 2) NULL,
  `N_1_1` DECIMAL(1, 1) NULL,
  `N_30_2` STRING NULL,
  `N_38` STRING NULL,
  `N_PLAIN` STRING NULL,
  `N_STAR_2` STRING NULL,
  `N_STAR_0` STRING NULL,
  `N_2_5` DECIMAL(5, 5) NULL,
  `N_10_NEG2` BIGINT NULL,
  `F_126` DOUBLE NULL,
  `F_23` FLOAT NULL,
  `F_24` DOUBLE NULL,
  `BF` FLOAT NULL,
  `BD` STRING NULL,
  `D` TIMESTAMP NULL,
  `TS` TIMESTAMP(6) NULL,
  `TS_TZ` TIMESTAMP_LTZ(6) NULL,
  `TS_LTZ` TIMESTAMP_LTZ(3) NULL,
  `IV` BIGINT NULL,
  `IV_DS` STRING NULL,
  `IV_YM` STRING NULL,
  `C` STRING NULL,
  `NC` STRING NULL,
  `CL` STRING NULL,
  `X` STRING NULL,
  `R` STRING NULL,
  `B` STRING NULL,
  `L` STRING NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'ORCL19',
  'table-name' = 'APP_USER__NUMBERS'
);

INSERT INTO `default_catalog`.`ORCL19`.`APP_USER__NUMBERS_sink` SELECT * FROM `default_catalog`.`ORCL19`.`APP_USER__NUMBERS_src`;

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
