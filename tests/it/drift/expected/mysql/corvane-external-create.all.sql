CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_drift_new`;

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_new`.`coupons` (
  `code` STRING NOT NULL  COMMENT "",
  `percent` TINYINT(4) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_drift_new",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "coupons",
  "user" = "root"
);

CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_drift_shop`;

DROP TABLE IF EXISTS `mysql_external_cddl_drift_shop`.`notes`;

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_shop`.`notes` (
  `id` INT(11) NOT NULL  COMMENT "",
  `tag` INT(11) NULL  COMMENT "",
  `body` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT "notes, \"kept\""
PROPERTIES (
  "database" = "cddl_drift_shop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "notes",
  "user" = "root"
);

DROP TABLE IF EXISTS `mysql_external_cddl_drift_shop`.`orders`;

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_shop`.`orders` (
  `id` INT(11) NOT NULL  COMMENT "",
  `qty` BIGINT(20) NULL  COMMENT "",
  `channel` STRING NULL  COMMENT "",
  `price` DECIMAL(12, 2) NULL  COMMENT "",
  `ratio` DOUBLE NULL  COMMENT "",
  `status` TINYINT(4) NULL DEFAULT "1" COMMENT "order state"
) ENGINE=mysql
COMMENT "orders"
PROPERTIES (
  "database" = "cddl_drift_shop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "orders",
  "user" = "root"
);

DROP TABLE IF EXISTS `mysql_external_cddl_drift_shop`.`order_lines`;

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_shop`.`order_lines` (
  `order_id` INT(11) NOT NULL  COMMENT "",
  `line` INT(11) NOT NULL  COMMENT "",
  `sku` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_drift_shop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "order_lines",
  "user" = "root"
);

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_shop`.`refunds` (
  `id` INT(11) NOT NULL  COMMENT "",
  `order_id` INT(11) NOT NULL  COMMENT "",
  `amount` DECIMAL(10, 2) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_drift_shop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "refunds",
  "user" = "root"
);

DROP TABLE IF EXISTS `mysql_external_cddl_drift_shop`.`stock`;

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_shop`.`stock` (
  `id` INT(11) NOT NULL  COMMENT "",
  `amount` INT(11) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_drift_shop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "stock",
  "user" = "root"
);

CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_drift_shard`;

DROP VIEW IF EXISTS `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events__auto_shard`;

DROP TABLE IF EXISTS `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events_1`;

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events_1` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `kind` STRING NULL  COMMENT "",
  `source` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_drift_shard",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "events_1",
  "user" = "root"
);

DROP TABLE IF EXISTS `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events_2`;

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events_2` (
  `id` BIGINT(20) NOT NULL  COMMENT "",
  `kind` STRING NULL  COMMENT "",
  `source` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "cddl_drift_shard",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "events_2",
  "user" = "root"
);

CREATE VIEW `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events__auto_shard` AS
SELECT * FROM `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events_1`
UNION ALL
SELECT * FROM `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events_2`;
