CREATE DATABASE IF NOT EXISTS `mysql_external_cddl_drift_shard`;

DROP TABLE IF EXISTS `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events__auto_shard`;

CREATE EXTERNAL TABLE `mysql_external_cddl_drift_shard`.`cddl_drift_shard__events__auto_shard` (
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
  "table" = "events__auto_shard",
  "user" = "root"
);
