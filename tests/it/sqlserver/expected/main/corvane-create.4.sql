CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`sales__log_202_auto_shard` (
  `id` BIGINT NULL  COMMENT "",
  `msg` STRING NULL  COMMENT "",
  `at` DATETIME NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `msg`, `at`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `msg`, `at`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
