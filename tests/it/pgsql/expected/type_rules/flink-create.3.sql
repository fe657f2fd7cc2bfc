CREATE DATABASE IF NOT EXISTS `default_catalog`.`crm`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`Mixed Schema__Odd Table_src` (
  `k` INT NOT NULL,
  `v` DECIMAL(38, 0) NULL,
  PRIMARY KEY(`k`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'Mixed Schema',
  'table-name' = 'Odd Table',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`Mixed Schema__Odd Table_sink` (
  `k` INT NOT NULL,
  `v` DECIMAL(38, 0) NULL,
  PRIMARY KEY(`k`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'Mixed Schema__Odd Table'
);

INSERT INTO `default_catalog`.`crm`.`Mixed Schema__Odd Table_sink` SELECT * FROM `default_catalog`.`crm`.`Mixed Schema__Odd Table_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__contacts_src` (
  `id` INT NULL,
  `changed_at` TIMESTAMP NULL
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'audit',
  'table-name' = 'contacts',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__contacts_sink` (
  `id` INT NULL,
  `changed_at` TIMESTAMP NULL
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'audit__contacts'
);

INSERT INTO `default_catalog`.`crm`.`audit__contacts_sink` SELECT * FROM `default_catalog`.`crm`.`audit__contacts_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__log_2023_src` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NOT NULL,
  `what` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'audit',
  'table-name' = 'log_2023',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__log_2023_sink` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NOT NULL,
  `what` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'audit__log_2023'
);

INSERT INTO `default_catalog`.`crm`.`audit__log_2023_sink` SELECT * FROM `default_catalog`.`crm`.`audit__log_2023_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__log_2024_src` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NOT NULL,
  `what` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'audit',
  'table-name' = 'log_2024',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`audit__log_2024_sink` (
  `id` BIGINT NOT NULL,
  `at` TIMESTAMP NOT NULL,
  `what` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'audit__log_2024'
);

INSERT INTO `default_catalog`.`crm`.`audit__log_2024_sink` SELECT * FROM `default_catalog`.`crm`.`audit__log_2024_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`public__contacts_src` (
  `id` INT NOT NULL,
  `email` STRING NOT NULL,
  `full_name` STRING NULL,
  `tags` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'postgres-cdc',
  'database-name' = 'crm',
  'decoding.plugin.name' = 'pgoutput',
  'hostname' = '127.0.0.1',
  'password' = 'testpw',
  'port' = '@PORT@',
  'schema-name' = 'public',
  'table-name' = 'contacts',
  'username' = 'tester'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`crm`.`public__contacts_sink` (
  `id` INT NOT NULL,
  `email` STRING NOT NULL,
  `full_name` STRING NULL,
  `tags` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'crm',
  'table-name' = 'public__contacts'
);

INSERT INTO `default_catalog`.`crm`.`public__contacts_sink` SELECT * FROM `default_catalog`.`crm`.`public__contacts_src`;
