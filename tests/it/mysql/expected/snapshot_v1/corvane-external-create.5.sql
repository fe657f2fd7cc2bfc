CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_my_shard`;

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`customers` (
  `id` INT(11) NOT NULL  COMMENT "",
  `name` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "customers",
  "user" = "cddl_my"
);
