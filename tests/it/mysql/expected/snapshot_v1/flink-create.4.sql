CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_my_odd``db`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_odd``db`.`we``ird_src` (
  `co``l` INT NOT NULL,
  `an other` STRING NULL,
  PRIMARY KEY(`co``l`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_my_odd`db',
  'hostname' = '127.0.0.1',
  'password' = 'My-Pw-3f8a"\x',
  'port' = '@PORT@',
  'table-name' = 'we`ird',
  'username' = 'cddl_my'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_my_odd``db`.`we``ird_sink` (
  `co``l` INT NOT NULL,
  `an other` STRING NULL,
  PRIMARY KEY(`co``l`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_my_odd`db',
  'table-name' = 'we`ird'
);

INSERT INTO `default_catalog`.`cddl_my_odd``db`.`we``ird_sink` SELECT * FROM `default_catalog`.`cddl_my_odd``db`.`we``ird_src`;
