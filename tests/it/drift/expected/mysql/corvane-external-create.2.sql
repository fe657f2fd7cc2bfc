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
