CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_my_odd``db`;

CREATE EXTERNAL TABLE `mysql_external_cddl_my_odd``db`.`we``ird` (
  `co``l` INT(11) NOT NULL  COMMENT "",
  `an other` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_odd`db",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "we`ird",
  "user" = "cddl_my"
);
