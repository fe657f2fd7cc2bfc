CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_naming_sales`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_naming_sales`.`orders_src` (
  `id` INT NOT NULL,
  `total` DECIMAL(10, 2) NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'cddl_naming',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = '${PG_PW}',
  'port' = '@PORT@',
  'schema-name' = 'Sales',
  'table-name' = 'Orders',
  'username' = 'postgres'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_naming_sales`.`orders_sink` (
  `id` INT NOT NULL,
  `total` DECIMAL(10, 2) NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_naming_sales',
  'table-name' = 'orders'
);

INSERT INTO `default_catalog`.`cddl_naming_sales`.`orders_sink` SELECT * FROM `default_catalog`.`cddl_naming_sales`.`orders_src`;

CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_naming_crm`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_naming_crm`.`contacts_src` (
  `id` INT NOT NULL,
  `name` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'cddl_naming',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = '${PG_PW}',
  'port' = '@PORT@',
  'schema-name' = 'crm',
  'table-name' = 'contacts',
  'username' = 'postgres'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_naming_crm`.`contacts_sink` (
  `id` INT NOT NULL,
  `name` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_naming_crm',
  'table-name' = 'contacts'
);

INSERT INTO `default_catalog`.`cddl_naming_crm`.`contacts_sink` SELECT * FROM `default_catalog`.`cddl_naming_crm`.`contacts_src`;
