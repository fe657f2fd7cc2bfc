CREATE DATABASE IF NOT EXISTS `sales`;

CREATE TABLE IF NOT EXISTS `sales`.`events` (
  `id` INT NULL  COMMENT "",
  `kind` STRING NULL  COMMENT "event kind",
  `payload` STRING NULL  COMMENT "",
  `year` INT NULL  COMMENT "",
  `month` INT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `kind`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `kind`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
