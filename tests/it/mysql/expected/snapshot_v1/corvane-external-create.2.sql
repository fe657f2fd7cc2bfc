CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_my_shard`;

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_0` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders_0",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_1` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders_1",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_2` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders_2",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_3` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `amount` DECIMAL(12, 2) NOT NULL DEFAULT "0.00" COMMENT "",
  `created` DATETIME NULL  COMMENT ""
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_my_shard",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders_3",
  "user" = "cddl_my"
);

CREATE VIEW `mysql_external_cddl_my_shard`.`cddl_my_shard__orders__auto_shard` AS
SELECT * FROM `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_0`
UNION ALL
SELECT * FROM `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_1`
UNION ALL
SELECT * FROM `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_2`
UNION ALL
SELECT * FROM `mysql_external_cddl_my_shard`.`cddl_my_shard__orders_3`;
