CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_my_shop_0_auto_shard`;

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_01__orders` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `shop_id` INT(11) NOT NULL  COMMENT "",
  `note` STRING NULL  COMMENT "free text"
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "charset" = "utf8mb4",
  "database" = "cddl_my_shop_01",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders",
  "user" = "cddl_my"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_02__orders` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `shop_id` INT(11) NOT NULL  COMMENT "",
  `note` STRING NULL  COMMENT "free text"
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "charset" = "utf8mb4",
  "database" = "cddl_my_shop_02",
  "host" = "127.0.0.1",
  "password" = "My-Pw-3f8a\"\\x",
  "port" = "@PORT@",
  "table" = "orders",
  "user" = "cddl_my"
);

CREATE VIEW `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_0_auto_shard__orders` AS
SELECT * FROM `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_01__orders`
UNION ALL
SELECT * FROM `mysql_external_cddl_my_shop_0_auto_shard`.`cddl_my_shop_02__orders`;
