CREATE DATABASE IF NOT EXISTS `default_catalog`.`shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__customers_src` (
  `id` INT NOT NULL,
  `email` STRING NOT NULL,
  `名前` STRING NULL,
  `note😀` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'customers',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__customers_sink` (
  `id` INT NOT NULL,
  `email` STRING NOT NULL,
  `名前` STRING NULL,
  `note😀` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__customers'
);

INSERT INTO `default_catalog`.`shop`.`dbo__customers_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__customers_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__order_items_src` (
  `order_id` BIGINT NOT NULL,
  `line_no` SMALLINT NOT NULL,
  `sku` STRING NOT NULL,
  `qty` INT NOT NULL,
  PRIMARY KEY(`order_id`, `line_no`)
 NOT ENFORCED
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'order_items',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__order_items_sink` (
  `order_id` BIGINT NOT NULL,
  `line_no` SMALLINT NOT NULL,
  `sku` STRING NOT NULL,
  `qty` INT NOT NULL,
  PRIMARY KEY(`order_id`, `line_no`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__order_items'
);

INSERT INTO `default_catalog`.`shop`.`dbo__order_items_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__order_items_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__orders_src` (
  `id` BIGINT NOT NULL,
  `customer_id` INT NOT NULL,
  `placed_at` TIMESTAMP NOT NULL,
  `total` DECIMAL(18, 2) NOT NULL,
  `status` SMALLINT NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'orders',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__orders_sink` (
  `id` BIGINT NOT NULL,
  `customer_id` INT NOT NULL,
  `placed_at` TIMESTAMP NOT NULL,
  `total` DECIMAL(18, 2) NOT NULL,
  `status` SMALLINT NOT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__orders'
);

INSERT INTO `default_catalog`.`shop`.`dbo__orders_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__orders_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__alltypes_src` (
  `c_bit` BOOLEAN NULL,
  `c_tinyint` SMALLINT NULL,
  `c_smallint` SMALLINT NULL,
  `c_int` INT NULL,
  `c_bigint` BIGINT NULL,
  `c_real` FLOAT NULL,
  `c_float` DOUBLE NULL,
  `c_decimal` DECIMAL(27, 10) NULL,
  `c_decimal_small` DECIMAL(9, 4) NULL,
  `c_numeric` DECIMAL(12, 2) NULL,
  `c_money` DECIMAL(19, 4) NULL,
  `c_smallmoney` DECIMAL(10, 4) NULL,
  `c_date` DATE NULL,
  `c_time` TIMESTAMP NULL,
  `c_datetime` TIMESTAMP NULL,
  `c_datetime2` TIMESTAMP NULL,
  `c_smalldatetime` TIMESTAMP NULL,
  `c_datetimeoffset` TIMESTAMP_LTZ(3) NULL,
  `c_char` STRING NULL,
  `c_nchar` STRING NULL,
  `c_varchar` STRING NULL,
  `c_nvarchar_max` STRING NULL,
  `c_text` STRING NULL,
  `c_ntext` STRING NULL,
  `c_xml` STRING NULL,
  `c_uniqueidentifier` STRING NULL,
  `c_varbinary` STRING NULL
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'alltypes',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__alltypes_sink` (
  `c_bit` BOOLEAN NULL,
  `c_tinyint` SMALLINT NULL,
  `c_smallint` SMALLINT NULL,
  `c_int` INT NULL,
  `c_bigint` BIGINT NULL,
  `c_real` FLOAT NULL,
  `c_float` DOUBLE NULL,
  `c_decimal` DECIMAL(27, 10) NULL,
  `c_decimal_small` DECIMAL(9, 4) NULL,
  `c_numeric` DECIMAL(12, 2) NULL,
  `c_money` DECIMAL(19, 4) NULL,
  `c_smallmoney` DECIMAL(10, 4) NULL,
  `c_date` DATE NULL,
  `c_time` TIMESTAMP NULL,
  `c_datetime` TIMESTAMP NULL,
  `c_datetime2` TIMESTAMP NULL,
  `c_smalldatetime` TIMESTAMP NULL,
  `c_datetimeoffset` TIMESTAMP_LTZ(3) NULL,
  `c_char` STRING NULL,
  `c_nchar` STRING NULL,
  `c_varchar` STRING NULL,
  `c_nvarchar_max` STRING NULL,
  `c_text` STRING NULL,
  `c_ntext` STRING NULL,
  `c_xml` STRING NULL,
  `c_uniqueidentifier` STRING NULL,
  `c_varbinary` STRING NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__alltypes'
);

INSERT INTO `default_catalog`.`shop`.`dbo__alltypes_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__alltypes_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__defaults_src` (
  `d_int` INT NOT NULL,
  `d_text` STRING NULL,
  `d_ntext` STRING NULL,
  `d_empty` STRING NOT NULL,
  `d_null` INT NOT NULL,
  `d_expr` INT NULL,
  `d_getdate` TIMESTAMP NOT NULL,
  `d_datetime2` TIMESTAMP NOT NULL,
  `d_date` DATE NOT NULL,
  `d_bad_date` DATE NOT NULL,
  `d_time` TIMESTAMP NOT NULL,
  `d_smalldatetime` TIMESTAMP NOT NULL,
  `d_smalldatetime_seconds` TIMESTAMP NOT NULL,
  `d_offset` TIMESTAMP_LTZ(3) NOT NULL,
  `d_offset_z` TIMESTAMP_LTZ(3) NOT NULL,
  `d_quote` STRING NULL,
  `d_newid` STRING NOT NULL
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'dbo',
  'table-name' = 'defaults',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`dbo__defaults_sink` (
  `d_int` INT NOT NULL,
  `d_text` STRING NULL,
  `d_ntext` STRING NULL,
  `d_empty` STRING NOT NULL,
  `d_null` INT NOT NULL,
  `d_expr` INT NULL,
  `d_getdate` TIMESTAMP NOT NULL,
  `d_datetime2` TIMESTAMP NOT NULL,
  `d_date` DATE NOT NULL,
  `d_bad_date` DATE NOT NULL,
  `d_time` TIMESTAMP NOT NULL,
  `d_smalldatetime` TIMESTAMP NOT NULL,
  `d_smalldatetime_seconds` TIMESTAMP NOT NULL,
  `d_offset` TIMESTAMP_LTZ(3) NOT NULL,
  `d_offset_z` TIMESTAMP_LTZ(3) NOT NULL,
  `d_quote` STRING NULL,
  `d_newid` STRING NOT NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'dbo__defaults'
);

INSERT INTO `default_catalog`.`shop`.`dbo__defaults_sink` SELECT * FROM `default_catalog`.`shop`.`dbo__defaults_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`sales__log_202_auto_shard_src` (
  `id` BIGINT NULL,
  `msg` STRING NULL,
  `at` TIMESTAMP NULL
) with (
  'connector' = 'sqlserver-cdc',
  'database-name' = 'shop',
  'hostname' = '127.0.0.1',
  'password' = 'Pw''odd=chars&%# x',
  'port' = '@PORT@',
  'schema-name' = 'sales',
  'table-name' = 'log_\d+',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`shop`.`sales__log_202_auto_shard_sink` (
  `id` BIGINT NULL,
  `msg` STRING NULL,
  `at` TIMESTAMP NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'shop',
  'table-name' = 'sales__log_202_auto_shard'
);

INSERT INTO `default_catalog`.`shop`.`sales__log_202_auto_shard_sink` SELECT * FROM `default_catalog`.`shop`.`sales__log_202_auto_shard_src`;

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
